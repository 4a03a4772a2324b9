-- Allocation-heavy: builds and walks many short-lived binary trees (the benchmarks game program).
local function bottomup(depth)
  if depth == 0 then return {} end
  depth = depth - 1
  return {bottomup(depth), bottomup(depth)}
end
local function check(tree)
  if tree[1] then return 1 + check(tree[1]) + check(tree[2]) end
  return 1
end
local N = 12
local mindepth = 4
local maxdepth = N
local stretch = maxdepth + 1
print("stretch tree of depth", stretch, "check:", check(bottomup(stretch)))
local longlived = bottomup(maxdepth)
for depth = mindepth, maxdepth, 2 do
  local iters = 1 << (maxdepth - depth + mindepth)
  local c = 0
  for i = 1, iters do c = c + check(bottomup(depth)) end
  print(iters, "trees of depth", depth, "check:", c)
end
print("long lived tree of depth", maxdepth, "check:", check(longlived))
