-- Table reads and writes: array part, hash part with string keys, and field access.
local t = {}
for i = 1, 100000 do t[i] = i end
local keys = {}
for i = 1, 200 do keys[i] = "k" .. i end
local h = {}
local sum = 0
for round = 1, 40 do
  for i = 1, #t do t[i] = t[i] + 1 end
  for i = 1, 200 do local k = keys[i] h[k] = (h[k] or 0) + i end
  local p = {x = 1, y = 2, z = 3}
  for i = 1, 20000 do p.x = p.y + p.z p.y = p.x - i % 5 end
  sum = sum + t[100000] + h.k200 + p.y
end
print(sum)
