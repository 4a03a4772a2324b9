-- Coroutine switches: a resume/yield ping-pong and a generator made with coroutine.wrap.
local resume, yield = coroutine.resume, coroutine.yield
local co = coroutine.create(function(a) while true do a = yield(a + 1) end end)
local x = 0
for i = 1, 300000 do
  local _, v = resume(co, x)
  x = v
end
local gen = coroutine.wrap(function() for i = 1, 300000 do yield(i) end end)
local s = 0
for i = 1, 300000 do s = (s + gen()) % 65536 end
print(x, s)
