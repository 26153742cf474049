local co = coroutine.wrap(function(a)
  local b = coroutine.yield(a + 1)
  return b * 2
end)
assert(co(1) == 2 and co(5) == 10)
local f = load("return ...", "chunk", "t")
assert(f(3) == 3)
for word in ("a b c"):gmatch("%a") do krSetVar("last", word) end
krCmd("var x = 1")
return utf8.char(72, 0x3042)
