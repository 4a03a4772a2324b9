props:SetFloat('speed', 2.5)
props:SetFloat3('at', _G['math::Vector3'](1, 2, 3))
print(props:GetFloat('speed'), props:GetFloat3('at').y, props:HasProperty('name'), tostring(props))
local f = io.open('/missing') print(f, os.time(), pcall(io.open, 'x', 'w'))
