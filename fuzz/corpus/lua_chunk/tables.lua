local t = setmetatable({}, {__index = function(_, k) return k * 2 end})
local parts = {}
for i = 1, 10 do parts[#parts + 1] = string.format("%d=%d", i, t[i]) end
krLog(table.concat(parts, ","))
local ok, err = pcall(error, {code = 1})
assert(not ok and err.code == 1)
