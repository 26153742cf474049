-- The stranger of the first scene: a mood kept in a script variable, and a line shown
-- over the stranger's head through a script line.
local moods = {"friendly", "curious", "tired"}
local mood = moods[1]
-- The value is read as an expression: a text carries its own double quotes.
krSetDataVar("stranger_mood", '"' .. mood .. '"')
krLog("stranger.lua: the stranger is " .. mood)
krCmd('text greeting 645 236 12 DejaVuSans.ttf 26 26 horizontal middle "A stranger steps out."')
