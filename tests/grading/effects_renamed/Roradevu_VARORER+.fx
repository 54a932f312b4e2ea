// An older layout of the grading effect: the same techniques, but every
// value and texture under another name. The add-on must find none of them,
// write nothing and keep its defaults. Only the declarations are kept; the
// shader code of the passes is left out.

// ---------------------------------------------------------------------------
// Scopes

uniform int OLD_EXT_HISTOGRAM_MODE < hidden = true; ui_label = "Scope (0 Histogram Y, 1 Histogram RGB, 2 Waveform Y, 3 Waveform RGB, 4 Parade)"; > = 1;
uniform int OLD_EXT_HISTOGRAM_CURVES_MODE < hidden = true; ui_label = "Curve shown (0 red, 1 green, 2 blue, 3 master)"; > = 3;

// ---------------------------------------------------------------------------
// Bypass switches: true skips the stage.

uniform bool OLD_E_BYPASS_WHITEBALANCE < ui_label = "White Balance Bypass"; > = false;
uniform bool OLD_E_BYPASS_EXPOSURE < ui_label = "Exposure Bypass"; > = false;
uniform bool OLD_E_BYPASS_HDR < ui_label = "HDR Bypass"; > = false;
uniform bool OLD_E_BYPASS_CURVES < ui_label = "Curves Bypass"; > = false;
uniform bool OLD_E_BYPASS_SPLITTONE < ui_label = "Split Toning Bypass"; > = false;
uniform bool OLD_E_BYPASS_COLORISTA < ui_label = "Colorista Bypass"; > = false;

// ---------------------------------------------------------------------------
// Tweaks

uniform float OLD_E_TEMP < ui_type = "drag"; ui_min = 1900.0; ui_max = 10000.0; ui_step = 10.0; ui_label = "Temperature"; > = 6500.0;
uniform float OLD_E_LAB_A < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Lab Offset A"; > = 0.0;
uniform float OLD_E_LAB_B < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Lab Offset B"; > = 0.0;

uniform float OLD_E_EXPOSURE < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Exposure"; > = 0.0;
uniform float OLD_E_CONTRAST < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Contrast"; > = 0.0;
uniform float OLD_E_GAMMA < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Gamma"; > = 0.0;
uniform float OLD_E_FILMICGAMMA < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Filmic Gamma"; > = 0.0;
uniform float OLD_E_SATURATION < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Saturation"; > = 0.0;
uniform float OLD_E_VIBRANCE < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Vibrance"; > = 0.0;

uniform float OLD_E_SHADOWS < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Shadows"; > = 0.0;
uniform float OLD_E_DARKS < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Darks"; > = 0.0;
uniform float OLD_E_LIGHTS < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Lights"; > = 0.0;
uniform float OLD_E_HIGHLIGHTS < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Highlights"; > = 0.0;

// ---------------------------------------------------------------------------
// Split toning: a hue (fraction of a turn) and a saturation per tonal range.

uniform float OLD_E_SHADOWS_HUE < ui_min = 0.0; ui_max = 1.0; > = 0.0;
uniform float OLD_E_MIDTONES_HUE < ui_min = 0.0; ui_max = 1.0; > = 0.0;
uniform float OLD_E_HIGHLIGHTS_HUE < ui_min = 0.0; ui_max = 1.0; > = 0.0;
uniform float OLD_E_SHADOWS_SAT < ui_min = 0.0; ui_max = 1.0; > = 0.0;
uniform float OLD_E_MIDTONES_SAT < ui_min = 0.0; ui_max = 1.0; > = 0.0;
uniform float OLD_E_HIGHLIGHTS_SAT < ui_min = 0.0; ui_max = 1.0; > = 0.0;

// ---------------------------------------------------------------------------
// Hue bands: hue shift (half turns), saturation and lightness change, each
// -1 to 1, for the colours around each band's centre hue.

uniform float3 OLD_E_COLORISTA_HSL_RED < hidden = true; > = float3(0.0, 0.0, 0.0);
uniform float3 OLD_E_COLORISTA_HSL_ORANGE < hidden = true; > = float3(0.0, 0.0, 0.0);
uniform float3 OLD_E_COLORISTA_HSL_YELLOW < hidden = true; > = float3(0.0, 0.0, 0.0);
uniform float3 OLD_E_COLORISTA_HSL_GREEN < hidden = true; > = float3(0.0, 0.0, 0.0);
uniform float3 OLD_E_COLORISTA_HSL_CYAN < hidden = true; > = float3(0.0, 0.0, 0.0);
uniform float3 OLD_E_COLORISTA_HSL_BLUE < hidden = true; > = float3(0.0, 0.0, 0.0);
uniform float3 OLD_E_COLORISTA_HSL_PURPLE < hidden = true; > = float3(0.0, 0.0, 0.0);
uniform float3 OLD_E_COLORISTA_HSL_MAGENTA < hidden = true; > = float3(0.0, 0.0, 0.0);

// ---------------------------------------------------------------------------
// Tone curve control points, kept here only so that presets carry them: the
// shader reads the curves from OldCurvesTex. Each curve starts as the
// identity, (0, 0) to (1, 1).

// The master curve.
uniform uint OLD_EXT_CURVES_NODE_COUNT_RGB < hidden = true; > = 2;
uniform float2 OLD_EXT_CURVES_NODE_COORDS_RGB0 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_RGB1 < hidden = true; > = float2(1.0, 1.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_RGB2 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_RGB3 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_RGB4 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_RGB5 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_RGB6 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_RGB7 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_RGB8 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_RGB9 < hidden = true; > = float2(0.0, 0.0);

// The red curve.
uniform uint OLD_EXT_CURVES_NODE_COUNT_R < hidden = true; > = 2;
uniform float2 OLD_EXT_CURVES_NODE_COORDS_R0 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_R1 < hidden = true; > = float2(1.0, 1.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_R2 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_R3 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_R4 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_R5 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_R6 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_R7 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_R8 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_R9 < hidden = true; > = float2(0.0, 0.0);

// The green curve.
uniform uint OLD_EXT_CURVES_NODE_COUNT_G < hidden = true; > = 2;
uniform float2 OLD_EXT_CURVES_NODE_COORDS_G0 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_G1 < hidden = true; > = float2(1.0, 1.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_G2 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_G3 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_G4 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_G5 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_G6 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_G7 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_G8 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_G9 < hidden = true; > = float2(0.0, 0.0);

// The blue curve.
uniform uint OLD_EXT_CURVES_NODE_COUNT_B < hidden = true; > = 2;
uniform float2 OLD_EXT_CURVES_NODE_COORDS_B0 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_B1 < hidden = true; > = float2(1.0, 1.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_B2 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_B3 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_B4 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_B5 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_B6 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_B7 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_B8 < hidden = true; > = float2(0.0, 0.0);
uniform float2 OLD_EXT_CURVES_NODE_COORDS_B9 < hidden = true; > = float2(0.0, 0.0);

// ---------------------------------------------------------------------------
// Textures

texture VarorerBackBufferTex : COLOR;
sampler VarorerBackBuffer { Texture = VarorerBackBufferTex; };

texture OldCurvesTex { Width = 256; Height = 1; Format = RGBA8; };
sampler CurvesLUT { Texture = OldCurvesTex; MinFilter = LINEAR; MagFilter = LINEAR; AddressU = CLAMP; };

// Bin i of each channel: the share of sampled pixels at level i / 255.
texture OldHistogramTex { Width = 256; Height = 1; Format = RGBA32F; };
sampler HistogramRGBY { Texture = OldHistogramTex; MinFilter = POINT; MagFilter = POINT; };

// The waveform scope: x follows the image's x, y the level.
texture OLD_SCOPE_TEX { Width = 512; Height = 256; Format = RGBA8; };
sampler ScopeImage { Texture = OLD_SCOPE_TEX; };

technique Roradevu_VarorerPlus < ui_label = "Varorer+"; >
{
    pass Grade
    {
        VertexShader = FullScreenVS;
        PixelShader = GradePS;
    }
}

technique Roradevu_VarorerPlusHistogram < ui_label = "Varorer+ Histogram"; >
{
    pass Histogram
    {
        VertexShader = HistogramVS;
        PixelShader = HistogramPS;
        PrimitiveTopology = POINTLIST;
        VertexCount = 57600; // HistogramSamplesX * HistogramSamplesY * 4
        RenderTarget = OldHistogramTex;
        ClearRenderTargets = true;
        BlendEnable = true;
        BlendOp = ADD;
        SrcBlend = ONE;
        DestBlend = ONE;
    }
    pass Waveform
    {
        VertexShader = FullScreenVS;
        PixelShader = WaveformPS;
        RenderTarget = OLD_SCOPE_TEX;
    }
}
