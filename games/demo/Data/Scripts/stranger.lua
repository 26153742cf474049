-- The stranger of the first scene: a mood kept in a script variable, and a line shown
-- above the textbox through a script line.
local moods = {"friendly", "curious", "tired"}
local mood = moods[1]
-- The value is read as an expression: a text carries its own double quotes.
krSetDataVar("stranger_mood", '"' .. mood .. '"')
krLog("stranger.lua: the stranger is " .. mood)
krCmd('text greeting 140 440 10 DejaVuSans.ttf 24 "A stranger steps out."')
