// Roradevu_VARORER+.fx - colour grading driven by the Varorer+ add-on.
//
// Every value below is edited from the add-on's window and saved in the
// preset with the rest of the uniforms. The add-on finds everything here by
// name, so the names are fixed:
//   - the techniques Roradevu_VarorerPlus (grading) and
//     Roradevu_VarorerPlusHistogram (the scopes), whose states it shows;
//   - the E_ parameters and the EXT_ values it adds;
//   - the curve control points, EXT_CURVES_NODE_COUNT_<curve> and
//     EXT_CURVES_NODE_COORDS_<curve><i> (x, y), for the curves RGB (master),
//     R, G and B, up to ten points each;
//   - CurvesLUTTex, which the add-on fills with the four curves sampled at 256
//     levels (channel curves applied after the master curve);
//   - HistogramRGBYTex, 256 bins of red, green, blue and luma counts that the
//     add-on reads back, and API_TEX_SCOPE_TITLE, the waveform it shows.
//
// The grading order: white balance, exposure, high dynamic range, curves,
// split toning, then the eight hue bands. Each stage has a bypass switch.

// ---------------------------------------------------------------------------
// Scopes

uniform int EXT_HISTOGRAM_MODE < hidden = true; ui_label = "Scope (0 Histogram Y, 1 Histogram RGB, 2 Waveform Y, 3 Waveform RGB, 4 Parade)"; > = 1;
uniform int EXT_HISTOGRAM_CURVES_MODE < hidden = true; ui_label = "Curve shown (0 red, 1 green, 2 blue, 3 master)"; > = 3;

// ---------------------------------------------------------------------------
// Bypass switches: true skips the stage.

uniform bool E_BYPASS_WHITEBALANCE < ui_label = "White Balance Bypass"; > = false;
uniform bool E_BYPASS_EXPOSURE < ui_label = "Exposure Bypass"; > = false;
uniform bool E_BYPASS_HDR < ui_label = "HDR Bypass"; > = false;
uniform bool E_BYPASS_CURVES < ui_label = "Curves Bypass"; > = false;
uniform bool E_BYPASS_SPLITTONE < ui_label = "Split Toning Bypass"; > = false;
uniform bool E_BYPASS_COLORISTA < ui_label = "Colorista Bypass"; > = false;

// ---------------------------------------------------------------------------
// Tweaks

uniform float E_TEMP < ui_type = "drag"; ui_min = 1900.0; ui_max = 10000.0; ui_step = 10.0; ui_label = "Temperature"; > = 6500.0;
uniform float E_LAB_A < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Lab Offset A"; > = 0.0;
uniform float E_LAB_B < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Lab Offset B"; > = 0.0;

uniform float E_EXPOSURE < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Exposure"; > = 0.0;
uniform float E_CONTRAST < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Contrast"; > = 0.0;
uniform float E_GAMMA < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Gamma"; > = 0.0;
uniform float E_FILMICGAMMA < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Filmic Gamma"; > = 0.0;
uniform float E_SATURATION < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Saturation"; > = 0.0;
uniform float E_VIBRANCE < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Vibrance"; > = 0.0;

uniform float E_SHADOWS < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Shadows"; > = 0.0;
uniform float E_DARKS < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Darks"; > = 0.0;
uniform float E_LIGHTS < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Lights"; > = 0.0;
uniform float E_HIGHLIGHTS < ui_type = "drag"; ui_min = -1.0; ui_max = 1.0; ui_label = "Highlights"; > = 0.0;

// ---------------------------------------------------------------------------
// Split toning: a hue (fraction of a turn) and a saturation per tonal range.

uniform float E_SHADOWS_HUE < ui_min = 0.0; ui_max = 1.0; > = 0.0;
uniform float E_MIDTONES_HUE < ui_min = 0.0; ui_max = 1.0; > = 0.0;
uniform float E_HIGHLIGHTS_HUE < ui_min = 0.0; ui_max = 1.0; > = 0.0;
uniform float E_SHADOWS_SAT < ui_min = 0.0; ui_max = 1.0; > = 0.0;
uniform float E_MIDTONES_SAT < ui_min = 0.0; ui_max = 1.0; > = 0.0;
uniform float E_HIGHLIGHTS_SAT < ui_min = 0.0; ui_max = 1.0; > = 0.0;

// ---------------------------------------------------------------------------
// Hue bands: hue shift (half turns), saturation and lightness change, each
// -1 to 1, for the colours around each band's centre hue.

uniform float3 E_COLORISTA_HSL_RED < hidden = true; > = float3(0.0, 0.0, 0.0);
uniform float3 E_COLORISTA_HSL_ORANGE < hidden = true; > = float3(0.0, 0.0, 0.0);
uniform float3 E_COLORISTA_HSL_YELLOW < hidden = true; > = float3(0.0, 0.0, 0.0);
uniform float3 E_COLORISTA_HSL_GREEN < hidden = true; > = float3(0.0, 0.0, 0.0);
uniform float3 E_COLORISTA_HSL_CYAN < hidden = true; > = float3(0.0, 0.0, 0.0);
uniform float3 E_COLORISTA_HSL_BLUE < hidden = true; > = float3(0.0, 0.0, 0.0);
uniform float3 E_COLORISTA_HSL_PURPLE < hidden = true; > = float3(0.0, 0.0, 0.0);
uniform float3 E_COLORISTA_HSL_MAGENTA < hidden = true; > = float3(0.0, 0.0, 0.0);

// ---------------------------------------------------------------------------
// Tone curve control points, kept here only so that presets carry them: the
// shader reads the curves from CurvesLUTTex. Each curve starts as the
// identity, (0, 0) to (1, 1).

// The master curve.
uniform uint EXT_CURVES_NODE_COUNT_RGB < hidden = true; > = 2;
uniform float2 EXT_CURVES_NODE_COORDS_RGB0 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_RGB1 < hidden = true; > = float2(1.0, 1.0);
uniform float2 EXT_CURVES_NODE_COORDS_RGB2 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_RGB3 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_RGB4 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_RGB5 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_RGB6 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_RGB7 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_RGB8 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_RGB9 < hidden = true; > = float2(0.0, 0.0);

// The red curve.
uniform uint EXT_CURVES_NODE_COUNT_R < hidden = true; > = 2;
uniform float2 EXT_CURVES_NODE_COORDS_R0 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_R1 < hidden = true; > = float2(1.0, 1.0);
uniform float2 EXT_CURVES_NODE_COORDS_R2 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_R3 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_R4 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_R5 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_R6 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_R7 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_R8 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_R9 < hidden = true; > = float2(0.0, 0.0);

// The green curve.
uniform uint EXT_CURVES_NODE_COUNT_G < hidden = true; > = 2;
uniform float2 EXT_CURVES_NODE_COORDS_G0 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_G1 < hidden = true; > = float2(1.0, 1.0);
uniform float2 EXT_CURVES_NODE_COORDS_G2 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_G3 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_G4 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_G5 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_G6 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_G7 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_G8 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_G9 < hidden = true; > = float2(0.0, 0.0);

// The blue curve.
uniform uint EXT_CURVES_NODE_COUNT_B < hidden = true; > = 2;
uniform float2 EXT_CURVES_NODE_COORDS_B0 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_B1 < hidden = true; > = float2(1.0, 1.0);
uniform float2 EXT_CURVES_NODE_COORDS_B2 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_B3 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_B4 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_B5 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_B6 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_B7 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_B8 < hidden = true; > = float2(0.0, 0.0);
uniform float2 EXT_CURVES_NODE_COORDS_B9 < hidden = true; > = float2(0.0, 0.0);

// ---------------------------------------------------------------------------
// Textures

texture VarorerBackBufferTex : COLOR;
sampler VarorerBackBuffer { Texture = VarorerBackBufferTex; };

// Filled by the add-on: texel i maps input level i / 255.
texture CurvesLUTTex { Width = 256; Height = 1; Format = RGBA8; };
sampler CurvesLUT { Texture = CurvesLUTTex; MinFilter = LINEAR; MagFilter = LINEAR; AddressU = CLAMP; };

// Bin i of each channel: the share of sampled pixels at level i / 255.
texture HistogramRGBYTex { Width = 256; Height = 1; Format = RGBA32F; };
sampler HistogramRGBY { Texture = HistogramRGBYTex; MinFilter = POINT; MagFilter = POINT; };

// The waveform scope: x follows the image's x, y the level.
texture API_TEX_SCOPE_TITLE { Width = 512; Height = 256; Format = RGBA8; };
sampler ScopeImage { Texture = API_TEX_SCOPE_TITLE; };

// ---------------------------------------------------------------------------
// Helpers

static const float3 LumaWeights = float3(0.2126, 0.7152, 0.0722);
static const int HistogramSamplesX = 160;
static const int HistogramSamplesY = 90;

float Luma(float3 c)
{
    return dot(c, LumaWeights);
}

float3 RGBToHSL(float3 c)
{
    const float high = max(c.r, max(c.g, c.b));
    const float low = min(c.r, min(c.g, c.b));
    const float l = 0.5 * (high + low);
    const float d = high - low;
    if (d <= 1e-6)
        return float3(0.0, 0.0, l);
    const float s = d / (1.0 - abs(2.0 * l - 1.0) + 1e-6);
    float h;
    if (high == c.r)
        h = (c.g - c.b) / d;
    else if (high == c.g)
        h = (c.b - c.r) / d + 2.0;
    else
        h = (c.r - c.g) / d + 4.0;
    return float3(frac(h / 6.0), s, l);
}

float3 HSLToRGB(float3 hsl)
{
    const float3 k = abs(frac(hsl.x + float3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0;
    const float chroma = (1.0 - abs(2.0 * hsl.z - 1.0)) * hsl.y;
    return hsl.z + chroma * (saturate(k) - 0.5);
}

// Approximate colour of a black body at a temperature in kelvin, relative to
// 6500 K, from a fit over 1900 to 10000 K.
float3 KelvinTint(float kelvin)
{
    const float t = kelvin / 100.0;
    float3 c;
    c.r = t <= 66.0 ? 1.0 : saturate(1.292936 * pow(t - 60.0, -0.1332047));
    c.g = t <= 66.0 ? saturate(0.3900816 * log(t) - 0.6318414) : saturate(1.1298909 * pow(t - 60.0, -0.0755148));
    c.b = t >= 66.0 ? 1.0 : (t <= 19.0 ? 0.0 : saturate(0.5432068 * log(t - 10.0) - 1.1962540));
    return c;
}

float3 WhiteBalance(float3 c)
{
    const float3 tint = KelvinTint(E_TEMP) / KelvinTint(6500.0);
    c /= tint;
    // Lab-like offsets along the green-magenta and blue-yellow axes.
    c += float3(E_LAB_A - 0.5 * E_LAB_B, -E_LAB_A - 0.5 * E_LAB_B, E_LAB_B) * 0.1;
    return c;
}

float3 Exposure(float3 c)
{
    c *= exp2(E_EXPOSURE * 2.0);
    c = lerp(0.5, c, 1.0 + E_CONTRAST);
    c = pow(saturate(c), exp2(-E_GAMMA));
    // A filmic shoulder whose strength follows E_FILMICGAMMA.
    c = lerp(c, c / (c + 0.25) * 1.25, saturate(E_FILMICGAMMA));
    const float y = Luma(c);
    const float chroma = max(c.r, max(c.g, c.b)) - min(c.r, min(c.g, c.b));
    c = lerp(y, c, 1.0 + E_SATURATION);
    c = lerp(y, c, 1.0 + E_VIBRANCE * (1.0 - chroma));
    return c;
}

float3 DynamicRange(float3 c)
{
    const float y = Luma(c);
    // Four overlapping bands of luma, each lifted or lowered by its slider.
    const float4 centres = float4(0.1, 0.35, 0.65, 0.9);
    const float4 weights = saturate(1.0 - abs(y - centres) * 4.0);
    const float offset = dot(weights, float4(E_SHADOWS, E_DARKS, E_LIGHTS, E_HIGHLIGHTS)) * 0.25;
    return c * (y + offset) / max(y, 1e-4);
}

float3 Curves(float3 c)
{
    c = saturate(c);
    const float u = 255.0 / 256.0;
    const float offset = 0.5 / 256.0;
    return float3(tex2D(CurvesLUT, float2(c.r * u + offset, 0.5)).r,
                  tex2D(CurvesLUT, float2(c.g * u + offset, 0.5)).g,
                  tex2D(CurvesLUT, float2(c.b * u + offset, 0.5)).b);
}

float3 SplitTone(float3 c)
{
    const float y = Luma(c);
    const float3 shadows = HSLToRGB(float3(E_SHADOWS_HUE, 1.0, 0.5)) - 0.5;
    const float3 midtones = HSLToRGB(float3(E_MIDTONES_HUE, 1.0, 0.5)) - 0.5;
    const float3 highlights = HSLToRGB(float3(E_HIGHLIGHTS_HUE, 1.0, 0.5)) - 0.5;
    const float ws = saturate(1.0 - y * 2.0);
    const float wh = saturate(y * 2.0 - 1.0);
    const float wm = 1.0 - ws - wh;
    return c + 0.2 * (shadows * E_SHADOWS_SAT * ws + midtones * E_MIDTONES_SAT * wm +
                      highlights * E_HIGHLIGHTS_SAT * wh);
}

float3 HueBands(float3 c)
{
    const float centres[8] = { 0.0, 1.0 / 12.0, 1.0 / 6.0, 1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75, 5.0 / 6.0 };
    const float3 bands[8] = { E_COLORISTA_HSL_RED, E_COLORISTA_HSL_ORANGE, E_COLORISTA_HSL_YELLOW,
                              E_COLORISTA_HSL_GREEN, E_COLORISTA_HSL_CYAN, E_COLORISTA_HSL_BLUE,
                              E_COLORISTA_HSL_PURPLE, E_COLORISTA_HSL_MAGENTA };
    float3 hsl = RGBToHSL(saturate(c));
    float3 change = 0.0;
    float total = 1e-4;
    [unroll] for (int i = 0; i < 8; ++i) {
        // Distance along the hue circle, in turns.
        const float d = abs(frac(hsl.x - centres[i] + 0.5) - 0.5);
        const float w = saturate(1.0 - d * 8.0);
        change += bands[i] * w;
        total += w;
    }
    change /= max(total, 1.0);
    hsl.x = frac(hsl.x + change.x * 0.5);
    hsl.y = saturate(hsl.y * (1.0 + change.y));
    hsl.z = saturate(hsl.z + change.z * 0.25 * hsl.y);
    return HSLToRGB(hsl);
}

// ---------------------------------------------------------------------------
// Passes

void FullScreenVS(in uint id : SV_VertexID, out float4 position : SV_Position, out float2 uv : TEXCOORD)
{
    uv.x = (id == 2) ? 2.0 : 0.0;
    uv.y = (id == 1) ? 2.0 : 0.0;
    position = float4(uv * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
}

float4 GradePS(float4 position : SV_Position, float2 uv : TEXCOORD) : SV_Target
{
    float3 c = tex2D(VarorerBackBuffer, uv).rgb;
    if (!E_BYPASS_WHITEBALANCE) c = WhiteBalance(c);
    if (!E_BYPASS_EXPOSURE) c = Exposure(c);
    if (!E_BYPASS_HDR) c = DynamicRange(c);
    if (!E_BYPASS_CURVES) c = Curves(c);
    if (!E_BYPASS_SPLITTONE) c = SplitTone(c);
    if (!E_BYPASS_COLORISTA) c = HueBands(c);
    return float4(saturate(c), 1.0);
}

// The histogram is scattered: one point per sampled pixel and channel, placed
// on its bin and added up by the blend state. Vertex v samples pixel v / 4,
// channel v % 4.
void HistogramVS(in uint id : SV_VertexID, out float4 position : SV_Position, out float4 weight : TEXCOORD)
{
    const uint pixel = id / 4;
    const uint channel = id % 4;
    const float2 uv = (float2(pixel % HistogramSamplesX, pixel / HistogramSamplesX) + 0.5) /
                      float2(HistogramSamplesX, HistogramSamplesY);
    const float3 c = saturate(tex2Dlod(VarorerBackBuffer, float4(uv, 0.0, 0.0)).rgb);
    const float level = channel == 3 ? Luma(c) : c[channel];
    const float bin = floor(level * 255.0 + 0.5);
    position = float4((bin + 0.5) / 128.0 - 1.0, 0.0, 0.0, 1.0);
    weight = 0.0;
    weight[channel] = 1.0 / (HistogramSamplesX * HistogramSamplesY);
}

float4 HistogramPS(float4 position : SV_Position, float4 weight : TEXCOORD) : SV_Target
{
    return weight;
}

// The waveform: for each column of the scope, the levels of that column of
// the image; the mode picks luma, overlaid RGB or the three channels side by
// side.
float4 WaveformPS(float4 position : SV_Position, float2 uv : TEXCOORD) : SV_Target
{
    const int mode = EXT_HISTOGRAM_MODE;
    const bool parade = mode == 4;
    const int part = parade ? int(uv.x * 3.0) : 0;
    const float x = parade ? frac(uv.x * 3.0) : uv.x;
    const float level = 1.0 - uv.y;
    float4 sum = 0.0;
    [loop] for (int i = 0; i < 64; ++i) {
        const float3 c = saturate(tex2Dlod(VarorerBackBuffer, float4(x, (i + 0.5) / 64.0, 0.0, 0.0)).rgb);
        const float4 v = float4(c, Luma(c));
        sum += saturate(1.0 - abs(v - level) * 255.0 / 2.0);
    }
    sum = saturate(sum / 8.0);
    if (mode == 2)
        return float4(sum.www, 1.0);
    if (parade)
        return float4(part == 0 ? sum.r : 0.0, part == 1 ? sum.g : 0.0, part == 2 ? sum.b : 0.0, 1.0);
    return float4(sum.rgb, 1.0);
}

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
        RenderTarget = HistogramRGBYTex;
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
        RenderTarget = API_TEX_SCOPE_TITLE;
    }
}
