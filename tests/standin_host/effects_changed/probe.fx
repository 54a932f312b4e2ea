// The probe effect after an edit: Gain is now an int, Count is gone, Tint stays.
uniform int Gain = 4;
uniform float3 Tint = float3(0.0, 0.0, 0.0);
texture ProbeTex { Width = 4; Height = 2; };
technique Probe { pass { } }
