// The GUI: quads already in device coordinates, tinted by their colour; textures (ps_gui) and text,
// whose glyphs take their coverage from the font's alpha (ps_font).
sampler2D QOR_TEXTURE_DIFFUSE;

struct gui_vertex_t {
    float4 position : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

gui_vertex_t vs_gui(float2 position : POSITION, float4 color : COLOR0, float2 uv : TEXCOORD0) {
    gui_vertex_t o;
    o.position = float4(position, 0, 1);
    o.color = color;
    o.uv = uv;
    return o;
}

float4 ps_gui(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR {
    return tex2D(QOR_TEXTURE_DIFFUSE, uv) * color;
}

float4 ps_font(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR {
    return float4(color.rgb, color.a * tex2D(QOR_TEXTURE_DIFFUSE, uv).a);
}
