uniform float Fine = 1.0;

uniform float Missing = 2.0
uniform float After = 3.0;
