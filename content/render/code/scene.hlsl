// Lit, textured models: the main pass and reflections (vs_scene, ps_scene; ps_paint tints them with a
// player's paint colour), and their depth for the shadow map and the depth texture (vs_depth, ps_depth).
float4x4 worldMtx;
float4x4 viewProjMtx;
float4 light_color;
float4 ambient_color;
float4 paint_color;
sampler2D QOR_TEXTURE_DIFFUSE;

struct scene_vertex_t {
    float4 position : POSITION;
    float3 normal : TEXCOORD0;
    float2 uv : TEXCOORD1;
};

scene_vertex_t vs_scene(float3 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0) {
    scene_vertex_t o;
    o.position = mul(mul(float4(position, 1), worldMtx), viewProjMtx);
    o.normal = mul(normal, (float3x3)worldMtx);
    o.uv = uv;
    return o;
}

float4 ps_scene(float3 normal : TEXCOORD0, float2 uv : TEXCOORD1) : COLOR {
    const float lit = saturate(dot(normalize(normal), float3(0.3, 0.8, -0.5)));
    return tex2D(QOR_TEXTURE_DIFFUSE, uv) * (ambient_color + light_color * lit);
}

float4 ps_paint(float3 normal : TEXCOORD0, float2 uv : TEXCOORD1) : COLOR {
    return ps_scene(normal, uv) * paint_color;
}

float4 vs_depth(float3 position : POSITION) : POSITION {
    return mul(mul(float4(position, 1), worldMtx), viewProjMtx);
}

float4 ps_depth() : COLOR {
    return 0;
}
