// Roradevu_ZOVODOV.fx - grades the image through one lookup table of an atlas.
//
// The LUT add-on owns the atlas and the four ZOVODOV_ values: it binds the
// chosen image to the ZODOD_ZOVODOV semantic and writes which image, which
// strip and which geometry it holds. The values are saved in the preset, so
// that the add-on can find the same image again when the preset is loaded.
//
// Atlas layout: strips of ZOVODOV_ATLAS_TILE_SIZE pixels stacked from the
// top, strip k being lookup table k. A strip is ZOVODOV_ATLAS_TILE_AMT square
// tiles side by side; tile t holds blue level t / (tiles - 1), and within a
// tile x is the red level and y the green level, pixel i meaning i / (size -
// 1). The lookup is trilinear: red and green between a tile's four nearest
// pixels, blue between the two nearest tiles; ZOVODOV_INTENSITY mixes it with
// the original.
//
// The picture passes through unchanged when there is nothing sensible to
// look up: ZOVODOV_OFF set (the add-on then binds no image), no image bound
// (the placeholder below is 1x1, which holds no table), a tile size or
// amount below 2, a strip or tile geometry that does not fit the bound
// image, or an intensity of 0 or less. An intensity above 1 counts as 1, one
// that is not a finite number as 1.

uniform uint ZOVODOV_SOURCE_ATLAS < ui_type = "input"; ui_label = "Atlas image id"; hidden = true; > = 0;
uniform int ZOVODOV_ATLAS_IDX < ui_type = "input"; ui_label = "Lookup table"; hidden = true; > = 0;
uniform uint ZOVODOV_ATLAS_TILE_SIZE < ui_type = "input"; ui_label = "Tile size"; hidden = true; > = 32;
uniform uint ZOVODOV_ATLAS_TILE_AMT < ui_type = "input"; ui_label = "Tile amount"; hidden = true; > = 32;

uniform float ZOVODOV_INTENSITY < ui_type = "slider"; ui_min = 0.0; ui_max = 1.0; ui_label = "Intensity"; > = 1.0;
// Set by the add-on when the user chooses no table: it then binds no texture.
uniform bool ZOVODOV_OFF < ui_label = "No lookup table"; hidden = true; > = false;

// The add-on's favourites, kept in the preset: ZOVODOV_FAVORITE_COUNT pairs
// of (image id, strip), two to a uint4.
uniform uint ZOVODOV_FAVORITE_COUNT < ui_type = "input"; hidden = true; > = 0;
uniform uint4 ZOVODOV_FAVORITES_0 < hidden = true; > = 0;
uniform uint4 ZOVODOV_FAVORITES_1 < hidden = true; > = 0;
uniform uint4 ZOVODOV_FAVORITES_2 < hidden = true; > = 0;
uniform uint4 ZOVODOV_FAVORITES_3 < hidden = true; > = 0;
uniform uint4 ZOVODOV_FAVORITES_4 < hidden = true; > = 0;
uniform uint4 ZOVODOV_FAVORITES_5 < hidden = true; > = 0;
uniform uint4 ZOVODOV_FAVORITES_6 < hidden = true; > = 0;
uniform uint4 ZOVODOV_FAVORITES_7 < hidden = true; > = 0;

// A placeholder too small to hold a table: the add-on's image replaces it
// through the semantic, and while none is bound the picture stays as it is.
texture ZovodovAtlasTex : ZODOD_ZOVODOV { Width = 1; Height = 1; Format = RGBA8; };
sampler ZovodovAtlas { Texture = ZovodovAtlasTex; MinFilter = LINEAR; MagFilter = LINEAR; };

texture ZovodovBackBufferTex : COLOR;
sampler ZovodovBackBuffer { Texture = ZovodovBackBufferTex; };

void ZovodovVS(in uint id : SV_VertexID, out float4 position : SV_Position, out float2 uv : TEXCOORD)
{
    // One triangle covering the screen.
    uv.x = (id == 2) ? 2.0 : 0.0;
    uv.y = (id == 1) ? 2.0 : 0.0;
    position = float4(uv * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
}

// Whether the bound image holds strip ZOVODOV_ATLAS_IDX of the stated
// geometry; divisions rather than products, which could wrap around.
bool ZovodovFits(uint2 atlas_size)
{
    const uint size = ZOVODOV_ATLAS_TILE_SIZE;
    const uint tiles = ZOVODOV_ATLAS_TILE_AMT;
    if (size < 2 || tiles < 2 || ZOVODOV_ATLAS_IDX < 0)
        return false;
    return tiles <= atlas_size.x / size && uint(ZOVODOV_ATLAS_IDX) < atlas_size.y / size;
}

float3 ZovodovLookup(float3 colour)
{
    const float2 atlas_size = tex2Dsize(ZovodovAtlas, 0);
    const float size = max(float(ZOVODOV_ATLAS_TILE_SIZE), 1.0);
    const float tiles = max(float(ZOVODOV_ATLAS_TILE_AMT), 1.0);
    colour = saturate(colour);

    // Blue picks two neighbouring tiles; red and green are filtered by the
    // sampler inside each tile, aimed at texel centres.
    const float blue = colour.b * (tiles - 1.0);
    const float tile_low = floor(blue);
    const float tile_high = min(tile_low + 1.0, tiles - 1.0);
    const float2 inside = colour.rg * (size - 1.0) + 0.5;
    const float row = float(ZOVODOV_ATLAS_IDX) * size;

    const float3 low = tex2D(ZovodovAtlas, (float2(tile_low * size, row) + inside) / atlas_size).rgb;
    const float3 high = tex2D(ZovodovAtlas, (float2(tile_high * size, row) + inside) / atlas_size).rgb;
    return lerp(low, high, blue - tile_low);
}

float4 ZovodovPS(float4 position : SV_Position, float2 uv : TEXCOORD) : SV_Target
{
    const float4 colour = tex2D(ZovodovBackBuffer, uv);
    const float amount = isfinite(ZOVODOV_INTENSITY) ? min(ZOVODOV_INTENSITY, 1.0) : 1.0;
    if (ZOVODOV_OFF || !(amount > 0.0) || !ZovodovFits(uint2(tex2Dsize(ZovodovAtlas, 0))))
        return colour;
    return float4(lerp(colour.rgb, ZovodovLookup(colour.rgb), amount), colour.a);
}

technique Roradevu_ZOVODOV < ui_label = "Roradevu Zovodov"; ui_tooltip = "Lookup table chosen in the Zovodov add-on."; >
{
    pass
    {
        VertexShader = ZovodovVS;
        PixelShader = ZovodovPS;
    }
}
