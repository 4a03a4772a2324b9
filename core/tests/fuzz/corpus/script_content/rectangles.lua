local r = zq.Rectangle(1, 2, 3, 4)
r.right = 10
local u = r:GetUnion(zq.Rectangle(r)):GetIntersection(zq.Rectangle(-5, -5, 2, 2))
print(u.left, u.centerX, r:ContainsPoint(2, 3), zq.FloatRectangle(0, 0, 5, 5).centerY)
