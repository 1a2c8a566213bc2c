// Particles: each corner of a particle's quad carries the particle's centre and rotation, its quad
// size, fade and frame blend, the sprite frame's corner and the corner code; the quad is spread in
// the camera's plane.
float4x4 worldMtx;
float4x4 viewProjMtx;
float4x4 cameraMtx;
float4 particle_color;
sampler2D QOR_TEXTURE_DIFFUSE;

struct particle_vertex_t {
    float4 position : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

particle_vertex_t vs_particle(float4 centre : POSITION, float4 shape : TEXCOORD0, float4 frame_uv : TEXCOORD1,
                              float4 corner : TEXCOORD2, float4 color : COLOR0) {
    const float2 offset = (corner.xy * 2 - 1) * shape.xy * 0.5;
    const float s = sin(centre.w), c = cos(centre.w);
    const float2 turned = float2(offset.x * c - offset.y * s, offset.x * s + offset.y * c);
    const float3 world = mul(float4(centre.xyz, 1), worldMtx).xyz + turned.x * cameraMtx[0].xyz +
                         turned.y * cameraMtx[1].xyz;
    particle_vertex_t o;
    o.position = mul(float4(world, 1), viewProjMtx);
    o.color = float4(color.rgb, color.a * shape.z);
    o.uv = lerp(frame_uv.xy, frame_uv.zw, shape.w);
    return o;
}

float4 ps_particle(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR {
    return tex2D(QOR_TEXTURE_DIFFUSE, uv) * color * particle_color;
}
