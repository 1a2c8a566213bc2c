// Bullets: each corner of a bullet's quad carries the bullet's playfield position and direction of
// flight, its length, fade and frame blend, the sprite's two frames and the corner code. The quad lies
// in the playfield along the flight, as long as the bullet's size and as wide as the code says; the
// camera's playfield-to-world transform takes it into the world. The two frames are blended, a dying
// bullet (colour alpha 1) turns grey and fades, and the colour is written premultiplied, so that the
// colour constant's alpha chooses: 1 blends the bullet over the scene, 0 adds it. Both bullet materials
// use them: "kdrbullet.mtl" draws the bullets over the whole scene, "kdrbullet_3d.mtl" tests them against
// the scene's depth, so the stage's geometry hides the bullets behind it.
float4x4 worldMtx;
float4x4 viewProjMtx;
float4 particle_color;
sampler2D QOR_TEXTURE_DIFFUSE;

struct bullet_vertex_t {
    float4 position : POSITION;
    float4 color : COLOR0;
    float4 frames : TEXCOORD0;     // this frame's u, v, then the next frame's
    float2 fade_blend : TEXCOORD1;
};

bullet_vertex_t vs_bullet(float4 centre : POSITION, float4 shape : TEXCOORD0, float4 frame_uv : TEXCOORD1,
                          float4 corner : TEXCOORD2, float4 color : COLOR0) {
    // Along the flight -0.5 to 0.5 of the length; across it the code's distance from the middle, which
    // keeps the sprite's proportions.
    const float2 local = (corner.xy - 0.5) * shape.x;
    const float s = sin(centre.w), c = cos(centre.w);
    const float2 at = centre.xy + float2(local.x * c - local.y * s, local.x * s + local.y * c);
    bullet_vertex_t o;
    o.position = mul(mul(float4(at, centre.z, 1), worldMtx), viewProjMtx);
    o.color = color;
    o.frames = frame_uv;
    o.fade_blend = shape.zw;
    return o;
}

float4 ps_bullet(float4 color : COLOR0, float4 frames : TEXCOORD0, float2 fade_blend : TEXCOORD1) : COLOR {
    const float4 texel = lerp(tex2D(QOR_TEXTURE_DIFFUSE, frames.xy), tex2D(QOR_TEXTURE_DIFFUSE, frames.zw),
                              fade_blend.y);
    const float grey = dot(texel.rgb, float3(0.3, 0.59, 0.11));
    const float3 rgb = lerp(texel.rgb, grey.xxx, color.a) * color.rgb;
    const float alpha = texel.a * fade_blend.x;
    return float4(rgb * alpha, alpha * particle_color.a);
}
