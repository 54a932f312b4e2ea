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
//     add-on reads back, and API_TEX_SCOPE_TITLE, the waveform or vectorscope
//     it shows.
//
// The grading order: white balance, exposure, high dynamic range, curves,
// split toning, then the eight hue bands. Each stage has a bypass switch and
// is the identity while its values are at their defaults. Colours are the
// back buffer's display values, 0 to 1, clamped after every stage:
//   - white balance: per-channel gains, scaled so that luma stays. The
//     temperature works in mired (a million over kelvin), where equal steps
//     look alike: above 6500 K red rises and blue falls (warmer), below it
//     the other way. Lab A moves along green (-) to magenta (+), Lab B along
//     blue (-) to yellow (+).
//   - exposure: +-2 stops of linear light (display values taken as gamma
//     2.2); contrast, an S about mid grey that keeps black and white; gamma,
//     a power (positive brightens the mid tones); filmic gamma, the same way
//     but with gentle, finite slopes at both ends; saturation, -1 grey to +1
//     twice the chroma; vibrance, saturation that favours dull colours.
//   - high dynamic range: a monotone curve on luma through the points 0.1,
//     0.35, 0.65 and 0.9, each moved by its slider times 0.2; the colour is
//     scaled with its luma.
//   - curves: each channel through CurvesLUTTex, between texel centres;
//     skipped until the add-on has filled it (it writes alpha 255), so the
//     effect without the add-on leaves the picture alone.
//   - split toning: each wheel's hue, less its own luma, times its
//     saturation and 0.25, weighted by luma: shadows (1-y)^2, mid tones
//     2y(1-y), highlights y^2. The hue counts modulo one turn, so the -0.5
//     to 0 of older presets tint like 0.5 to 1.
//   - hue bands: in HSL; a band reaches from one neighbour's centre hue to
//     the other's, fading smoothly; (h, s, l) turns the hue by h/2, scales
//     saturation by 1 + s and adds l/4 of lightness, in proportion to the
//     colour's saturation, so greys stay grey.

// ---------------------------------------------------------------------------
// Scopes

uniform int EXT_HISTOGRAM_MODE < hidden = true; ui_label = "Scope (0 Histogram Y, 1 Histogram RGB, 2 Waveform Y, 3 Waveform RGB, 4 Parade, 5 Vectorscope)"; > = 1;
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
// Split toning: a hue (fraction of a turn, 0 to 1 as the add-on writes it)
// and a saturation per tonal range.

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

// Bin i of each channel: the share of pixels at level i / 255 (luma with
// Rec. 709 weights), so a channel's bins add up to 1; an even spread gives
// about 0.4 after the add-on's times-100 scaling, the peaks of an ordinary
// picture about 1, the top of its plot.
texture HistogramRGBYTex { Width = 256; Height = 1; Format = RGBA32F; };
sampler HistogramRGBY { Texture = HistogramRGBYTex; MinFilter = POINT; MagFilter = POINT; };

// The waveform scope: x follows the image's x, y the level (1 at the top),
// one row a level; a cell is brighter the larger the share of its column's
// pixels at its level, on a dark ground with faint lines at every quarter.
// Mode 3 red, green and blue overlaid, 4 the three side by side, 2 and any
// other value luma in white. In the histogram modes 0 and 1 the add-on does
// not show it, so the texture is left as it was. Mode 5 is the vectorscope
// below. Counts per column and level gather in WaveformCountTex: red, green,
// blue and luma.
texture API_TEX_SCOPE_TITLE { Width = 512; Height = 256; Format = RGBA8; };
sampler ScopeImage { Texture = API_TEX_SCOPE_TITLE; };
texture WaveformCountTex { Width = 512; Height = 256; Format = RGBA32F; };
sampler WaveformCount { Texture = WaveformCountTex; MinFilter = POINT; MagFilter = POINT; };

// The vectorscope, mode 5: the left 256 x 256 square of API_TEX_SCOPE_TITLE,
// Cb to the right and Cr up (Rec. 709, of the display values), a chroma of
// 0.5 at 0.45 of the square from its centre. A cell's colour is the hue it
// stands for, its brightness the log of how many sampled pixels fall in it;
// the rest of the picture stays dark. Counts gather in VectorscopeCountTex.
texture VectorscopeCountTex { Width = 256; Height = 256; Format = RGBA32F; };
sampler VectorscopeCount { Texture = VectorscopeCountTex; MinFilter = POINT; MagFilter = POINT; };

// ---------------------------------------------------------------------------
// Helpers

static const float3 LumaWeights = float3(0.2126, 0.7152, 0.0722);
static const int HistogramSamplesX = 160;
static const int HistogramSamplesY = 90;
static const int VectorscopeMode = 5;
static const int VectorscopeSize = 256;
// Every fourth pixel of a 1920 x 1080 frame: a continuous cloud.
static const int VectorscopeSamplesX = 480;
static const int VectorscopeSamplesY = 270;
static const float VectorscopeScale = 0.9;
// Brightness log2(1 + share * gain) / range: one sample of the grid shows,
// a cell holding 1.5 % of them is at full brightness.
static const float VectorscopeGain = 1048576.0;
static const float VectorscopeRange = 14.0;
static const float ScopeGround = 12.0 / 255.0;
static const float ScopeGrid = 40.0 / 255.0;
// One column of samples per scope column; rows enough that a ramp down the
// picture reaches every level.
static const int WaveformColumns = 512;
static const int WaveformRows = 270;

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

float3 WhiteBalance(float3 c)
{
    const float mired = 1e6 / 6500.0 - 1e6 / clamp(E_TEMP, 1000.0, 40000.0);
    const float t = 0.5 * 0.0075 * mired;
    const float a = 0.5 * E_LAB_A;
    const float b = 0.5 * E_LAB_B;
    float3 gains = exp2(float3(t + 0.5 * a + 0.5 * b, -a + 0.5 * b, -t + 0.5 * a - b));
    gains /= Luma(gains);
    return saturate(c * gains);
}

float Contrast(float v, float power)
{
    return v < 0.5 ? 0.5 * pow(2.0 * v, power) : 1.0 - 0.5 * pow(2.0 - 2.0 * v, power);
}

float3 Exposure(float3 c)
{
    c = saturate(c * exp2(2.0 * E_EXPOSURE / 2.2));
    const float power = exp2(1.5 * E_CONTRAST);
    c = float3(Contrast(c.r, power), Contrast(c.g, power), Contrast(c.b, power));
    c = pow(c, exp2(-E_GAMMA));
    c = c / (c + (1.0 - c) * exp2(-2.0 * E_FILMICGAMMA));
    c = saturate(lerp(Luma(c), c, 1.0 + E_SATURATION));
    const float chroma = max(c.r, max(c.g, c.b)) - min(c.r, min(c.g, c.b));
    return saturate(lerp(Luma(c), c, 1.0 + E_VIBRANCE * (1.0 - chroma)));
}

// Fritsch and Carlson's monotone cubic through (0, 0), the four points moved
// by their sliders (kept in order) and (1, 1).
float DynamicRangeCurve(float y)
{
    const float x[6] = { 0.0, 0.1, 0.35, 0.65, 0.9, 1.0 };
    const float amounts[4] = { E_SHADOWS, E_DARKS, E_LIGHTS, E_HIGHLIGHTS };
    float p[6];
    p[0] = 0.0;
    [unroll] for (int i = 1; i < 5; ++i)
        p[i] = max(saturate(x[i] + 0.2 * amounts[i - 1]), p[i - 1]);
    p[5] = 1.0;
    float d[5];
    [unroll] for (int i = 0; i < 5; ++i)
        d[i] = (p[i + 1] - p[i]) / (x[i + 1] - x[i]);
    float m[6];
    m[0] = d[0];
    m[5] = d[4];
    [unroll] for (int i = 1; i < 5; ++i)
        m[i] = d[i - 1] * d[i] <= 0.0 ? 0.0 : 0.5 * (d[i - 1] + d[i]);
    [unroll] for (int i = 0; i < 5; ++i) {
        if (d[i] == 0.0) {
            m[i] = 0.0;
            m[i + 1] = 0.0;
            continue;
        }
        const float a = m[i] / d[i];
        const float b = m[i + 1] / d[i];
        const float length = a * a + b * b;
        if (length > 9.0) {
            m[i] = 3.0 / sqrt(length) * a * d[i];
            m[i + 1] = 3.0 / sqrt(length) * b * d[i];
        }
    }
    int k = 0;
    [unroll] for (int i = 1; i < 5; ++i)
        if (y > x[i])
            k = i;
    const float h = x[k + 1] - x[k];
    const float t = saturate((y - x[k]) / h);
    const float t2 = t * t;
    const float t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * p[k] + (t3 - 2.0 * t2 + t) * h * m[k] +
           (-2.0 * t3 + 3.0 * t2) * p[k + 1] + (t3 - t2) * h * m[k + 1];
}

float3 DynamicRange(float3 c)
{
    const float y = Luma(c);
    const float moved = DynamicRangeCurve(y);
    return saturate(y > 1e-4 ? c * (moved / y) : c + (moved - y));
}

// Interpolated here rather than by the sampler: filtering hardware may weigh
// texels with as little as 8 bits, which later stages can turn into visible
// steps.
float CurveLevel(float v, int channel)
{
    const float at = saturate(v) * 255.0;
    const int i = min(int(at), 254);
    const float low = tex2Dfetch(CurvesLUT, int2(i, 0))[channel];
    const float high = tex2Dfetch(CurvesLUT, int2(i + 1, 0))[channel];
    return lerp(low, high, at - float(i));
}

float3 Curves(float3 c)
{
    return float3(CurveLevel(c.r, 0), CurveLevel(c.g, 1), CurveLevel(c.b, 2));
}

float3 Tint(float hue, float amount)
{
    const float3 c = HSLToRGB(float3(hue, 1.0, 0.5));
    return (c - Luma(c)) * amount * 0.25;
}

float3 SplitTone(float3 c)
{
    const float y = saturate(Luma(c));
    return saturate(c + Tint(E_SHADOWS_HUE, E_SHADOWS_SAT) * (1.0 - y) * (1.0 - y) +
                    Tint(E_MIDTONES_HUE, E_MIDTONES_SAT) * 2.0 * y * (1.0 - y) +
                    Tint(E_HIGHLIGHTS_HUE, E_HIGHLIGHTS_SAT) * y * y);
}

float3 HueBands(float3 c)
{
    const float centres[9] = { 0.0, 1.0 / 12.0, 1.0 / 6.0, 1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75, 5.0 / 6.0, 1.0 };
    const float3 bands[9] = { E_COLORISTA_HSL_RED, E_COLORISTA_HSL_ORANGE, E_COLORISTA_HSL_YELLOW,
                              E_COLORISTA_HSL_GREEN, E_COLORISTA_HSL_CYAN, E_COLORISTA_HSL_BLUE,
                              E_COLORISTA_HSL_PURPLE, E_COLORISTA_HSL_MAGENTA, E_COLORISTA_HSL_RED };
    float3 hsl = RGBToHSL(saturate(c));
    int i = 7;
    [unroll] for (int k = 7; k > 0; --k)
        if (hsl.x < centres[k])
            i = k - 1;
    const float w = smoothstep(0.0, 1.0, (hsl.x - centres[i]) / (centres[i + 1] - centres[i]));
    const float3 change = lerp(bands[i], bands[i + 1], w);
    const float s = hsl.y;
    hsl.x = frac(hsl.x + change.x * 0.5);
    hsl.y = saturate(s * (1.0 + change.y));
    hsl.z = saturate(hsl.z + change.z * 0.25 * s);
    return saturate(HSLToRGB(hsl));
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
    if (!E_BYPASS_CURVES && tex2Dfetch(CurvesLUT, int2(0, 0)).a > 0.5) c = Curves(c);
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

// Rec. 709 Cb and Cr of display values, from differences of the channels so
// that a grey gives exactly 0.
float2 Chroma709(float3 c)
{
    const float b_y = LumaWeights.r * (c.b - c.r) + LumaWeights.g * (c.b - c.g);
    const float r_y = LumaWeights.g * (c.r - c.g) + LumaWeights.b * (c.r - c.b);
    return float2(b_y / 1.8556, r_y / 1.5748);
}

// The vectorscope counts are scattered like the histogram: one point per
// sample of a grid over the image, each on a texel centre, so that an image
// smaller than the grid has each pixel counted equally often. Outside the
// vectorscope mode the points fall outside the target.
void VectorscopeVS(in uint id : SV_VertexID, out float4 position : SV_Position, out float4 weight : TEXCOORD)
{
    weight = float4(1.0, 0.0, 0.0, 0.0);
    position = float4(4.0, 4.0, 0.0, 1.0);
    if (EXT_HISTOGRAM_MODE != VectorscopeMode)
        return;
    const int2 grid = int2(VectorscopeSamplesX, VectorscopeSamplesY);
    const int2 size = tex2Dsize(VarorerBackBuffer, 0);
    const float2 sample = float2(id % VectorscopeSamplesX, id / VectorscopeSamplesX) + 0.5;
    const int2 texel = min(int2(sample * float2(size) / float2(grid)), size - 1);
    const float2 chroma = Chroma709(saturate(tex2Dfetch(VarorerBackBuffer, texel).rgb));
    const float2 place = 0.5 + float2(chroma.x, -chroma.y) * VectorscopeScale;
    const float2 cell = clamp(floor(place * VectorscopeSize), 0.0, VectorscopeSize - 1.0);
    position = float4((cell.x + 0.5) * 2.0 / VectorscopeSize - 1.0, 1.0 - (cell.y + 0.5) * 2.0 / VectorscopeSize, 0.0, 1.0);
}

// The colour of the hue a cell stands for, at mid luma, as bright as it goes.
float3 VectorscopeHue(int2 cell)
{
    const float2 place = (float2(cell) + 0.5) / VectorscopeSize - 0.5;
    const float cb = place.x / VectorscopeScale;
    const float cr = -place.y / VectorscopeScale;
    const float r = 0.5 + 1.5748 * cr;
    const float b = 0.5 + 1.8556 * cb;
    const float g = (0.5 - LumaWeights.r * r - LumaWeights.b * b) / LumaWeights.g;
    const float3 c = saturate(float3(r, g, b));
    return c / max(max(c.r, max(c.g, c.b)), 1.0 / 255.0);
}

float4 Vectorscope(int2 cell)
{
    if (cell.x >= VectorscopeSize)
        return float4(ScopeGround.xxx, 1.0);
    const float share = tex2Dfetch(VectorscopeCount, cell).r / (VectorscopeSamplesX * VectorscopeSamplesY);
    const float brightness = saturate(log2(1.0 + share * VectorscopeGain) / VectorscopeRange);
    return float4(max(VectorscopeHue(cell) * brightness, ScopeGround), 1.0);
}

// The waveform counts, scattered: vertex v takes sample v / 4 of a grid of
// WaveformColumns by WaveformRows over the image (on texel centres) and
// channel v % 4, and lands on the sample's column at its level's row. Only
// the waveform modes count.
void WaveformVS(in uint id : SV_VertexID, out float4 position : SV_Position, out float4 weight : TEXCOORD)
{
    const uint sample = id / 4;
    const uint channel = id % 4;
    weight = 0.0;
    weight[channel] = 1.0;
    position = float4(4.0, 4.0, 0.0, 1.0);
    const int mode = EXT_HISTOGRAM_MODE;
    if (mode == 0 || mode == 1 || mode == VectorscopeMode)
        return;
    const int2 grid = int2(WaveformColumns, WaveformRows);
    const int2 size = tex2Dsize(VarorerBackBuffer, 0);
    const float2 place = float2(sample % WaveformColumns, sample / WaveformColumns) + 0.5;
    const int2 texel = min(int2(place * float2(size) / float2(grid)), size - 1);
    const float3 c = saturate(tex2Dfetch(VarorerBackBuffer, texel).rgb);
    const float level = floor((channel == 3 ? Luma(c) : c[channel]) * 255.0 + 0.5);
    position = float4(place.x * 2.0 / WaveformColumns - 1.0, (level + 0.5) / 128.0 - 1.0, 0.0, 1.0);
}

// Brightness of a cell holding `count` of its column's samples: a lone
// pixel shows, a crowded level saturates.
float4 CellBrightness(float4 count)
{
    const float4 v = min(1.0, 0.12 + 0.88 * sqrt(count * 64.0 / WaveformRows));
    return count > 0.0 ? v : 0.0;
}

// The waveform from the counts: for each column of the scope its column of
// counts (in the parade, each third shows every column, narrowed); the mode
// picks luma, overlaid RGB or the three side by side. Nothing is written in
// the histogram modes.
float4 WaveformPS(float4 position : SV_Position, float2 uv : TEXCOORD) : SV_Target
{
    const int mode = EXT_HISTOGRAM_MODE;
    if (mode == 0 || mode == 1)
        discard;
    if (mode == VectorscopeMode)
        return Vectorscope(int2(position.xy));
    const bool parade = mode == 4;
    const int part = parade ? min(int(uv.x * 3.0), 2) : 0;
    const float x = parade ? frac(uv.x * 3.0) : uv.x;
    const int2 cell = int2(min(int(x * WaveformColumns), WaveformColumns - 1), int(position.y));
    const float4 v = CellBrightness(tex2Dfetch(WaveformCount, cell));
    const int height = 256;
    const bool grid_row = cell.y == height - 1 - (height - 1) / 4 || cell.y == height - 1 - (height - 1) / 2 ||
                          cell.y == height - 1 - 3 * (height - 1) / 4;
    const float ground = grid_row ? ScopeGrid : ScopeGround;
    float3 c = v.www;
    if (parade)
        c = float3(part == 0 ? v.r : 0.0, part == 1 ? v.g : 0.0, part == 2 ? v.b : 0.0);
    else if (mode == 3)
        c = v.rgb;
    return float4(max(c, ground), 1.0);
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
        // Luma counts in alpha, which blends by its own states.
        BlendOpAlpha = ADD;
        SrcBlendAlpha = ONE;
        DestBlendAlpha = ONE;
    }
    pass VectorscopeCounts
    {
        VertexShader = VectorscopeVS;
        PixelShader = HistogramPS;
        PrimitiveTopology = POINTLIST;
        VertexCount = 129600; // VectorscopeSamplesX * VectorscopeSamplesY
        RenderTarget = VectorscopeCountTex;
        ClearRenderTargets = true;
        BlendEnable = true;
        BlendOp = ADD;
        SrcBlend = ONE;
        DestBlend = ONE;
    }
    pass WaveformCounts
    {
        VertexShader = WaveformVS;
        PixelShader = HistogramPS;
        PrimitiveTopology = POINTLIST;
        VertexCount = 552960; // WaveformColumns * WaveformRows * 4
        RenderTarget = WaveformCountTex;
        ClearRenderTargets = true;
        BlendEnable = true;
        BlendOp = ADD;
        SrcBlend = ONE;
        DestBlend = ONE;
        BlendOpAlpha = ADD;
        SrcBlendAlpha = ONE;
        DestBlendAlpha = ONE;
    }
    pass Waveform
    {
        VertexShader = FullScreenVS;
        PixelShader = WaveformPS;
        RenderTarget = API_TEX_SCOPE_TITLE;
    }
}
