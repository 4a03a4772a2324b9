-- Numeric loops with integer arithmetic and branches.
local sum = 0
for i = 1, 3000 do
  for j = 1, 1000 do
    if (i + j) % 3 == 0 then sum = sum + j else sum = sum - 1 end
  end
end
print(sum)
