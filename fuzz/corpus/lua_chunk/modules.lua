local ok, err = pcall(require, "missing.module")
assert(not ok)
local n = 0
while n < 1000 do n = n + 1 end
goto done
::done::
local s = string.rep("ab", 100, ",")
assert(#s == 299 and s:find("b,a", 1, true))
