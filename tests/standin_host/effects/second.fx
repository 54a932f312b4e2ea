uniform float Gain = 0.5;
technique Second { pass { } }
