// The probe effect: one declaration of each kind the host reads.
#include "Common.fxh"

#define PROBE_SCALE 2.0 \
    * 1.0

uniform float Gain < ui_type = "drag"; ui_min = 0.0; ui_max = 4.0; ui_label = "Gain > 1 brightens"; > = 1.5;
uniform float3 Tint = float3(1.0, 0.5, 0.25);
uniform float2 Coords = {0.25, 0.75};
uniform int Mode = -2;
uniform uint Count = 7u;
uniform bool Enabled = true;
uniform int4 Ints = int4(1, 2, 3, 4);
uniform float Unset;

texture ProbeTex { Width = 4; Height = 2; Format = RGBA8; };
texture ProbeFloatTex { Width = 256; Height = 1; Format = RGBA32F; };
texture AtlasTex : PROBE_ATLAS { Width = 2; Height = 2; };
texture OtherAtlasTex : PROBE_ATLAS;

sampler ProbeSampler { Texture = ProbeTex; };

/* A shader the host does not run:
   its body is skipped. */
float4 PS_Probe(float4 position : SV_Position, float2 uv : TEXCOORD) : SV_Target
{
    float4 colour = tex2D(ProbeSampler, uv);
    if (uv.x > 0.5) { colour *= Gain; }
    return colour;
}

technique Probe < ui_tooltip = "probe"; >
{
    pass { VertexShader = FullscreenVS; PixelShader = PS_Probe; }
}

technique ProbeHistogram { pass { PixelShader = PS_Probe; } }
