-- String building: concatenation of short pieces into growing and temporary strings.
local total = 0
for round = 1, 300 do
  local s = ""
  for i = 1, 200 do
    s = s .. tostring(i) .. ","
  end
  local parts = {}
  for i = 1, 200 do parts[i] = "item" .. i .. "=" .. (i * round) end
  total = total + #s + #parts[200]
end
print(total)
