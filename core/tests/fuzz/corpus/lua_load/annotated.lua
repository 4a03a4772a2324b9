local function f(n: number): number if n < 2 then return n end return f(n - 1) + f(n - 2) end
typedef F = function(a: number): number
return f(10)