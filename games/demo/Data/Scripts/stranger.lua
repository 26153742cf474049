-- The stranger of the first scene: a mood kept in a script variable, and a line of dialogue
-- shown through a script line.
local moods = {"friendly", "curious", "tired"}
local mood = moods[1]
-- The value is read as an expression: a text carries its own double quotes.
krSetDataVar("stranger_mood", '"' .. mood .. '"')
krLog("stranger.lua: the stranger is " .. mood)
krCmd('"A stranger steps out of the dusk and greets them.')
