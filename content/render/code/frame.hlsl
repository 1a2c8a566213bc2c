// The frame's full-screen passes: one triangle over the target, each pass reading the targets the
// passes before it resolved.
float4 fsquad_transform; // half-texel offset of the target
float4 fsquad_uv_transform; // blur step and texel offset
float4 depth_to_linear;
float4 qor_constant_bloom; // exposure, intensity, greyscale
float4 qor_constant_post; // brightness and saturation of the image and the blur
float4 qor_constant_postcolor;
float4 qor_constant_gamma; // the player's brightness: the exponent of the composite's colours
sampler2D QOR_TEXTURE_MSAADEPTH;
sampler2D QOR_TEXTURE_HALFSOFT;
sampler2D QOR_TEXTURE_FRAMEBUFFER;
sampler2D QOR_TEXTURE_BLOOM;

struct fullscreen_vertex_t {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

fullscreen_vertex_t vs_fullscreen(float2 position : POSITION, float2 uv : TEXCOORD0) {
    fullscreen_vertex_t o;
    o.position = float4(position + fsquad_transform.xy, 0, 1);
    o.uv = uv + fsquad_uv_transform.zw;
    return o;
}

float4 ps_depthtolinear(float2 uv : TEXCOORD0) : COLOR {
    const float z = tex2D(QOR_TEXTURE_MSAADEPTH, uv).r;
    return depth_to_linear.x / (depth_to_linear.y - z);
}

float4 ps_upscale(float2 uv : TEXCOORD0) : COLOR {
    return tex2D(QOR_TEXTURE_HALFSOFT, uv);
}

float4 ps_bloomcut(float2 uv : TEXCOORD0) : COLOR {
    const float4 c = tex2D(QOR_TEXTURE_FRAMEBUFFER, uv);
    return saturate(c * qor_constant_bloom.x - 1);
}

float4 ps_gaussian(float2 uv : TEXCOORD0) : COLOR {
    const float2 step = fsquad_uv_transform.xy * 0.002;
    return tex2D(QOR_TEXTURE_BLOOM, uv - step) * 0.25 + tex2D(QOR_TEXTURE_BLOOM, uv) * 0.5 +
           tex2D(QOR_TEXTURE_BLOOM, uv + step) * 0.25;
}

float4 ps_fsquad(float2 uv : TEXCOORD0) : COLOR {
    const float4 image = tex2D(QOR_TEXTURE_FRAMEBUFFER, uv);
    const float4 bloom = tex2D(QOR_TEXTURE_BLOOM, uv) * qor_constant_bloom.y;
    const float grey = dot(image.rgb, float3(0.3, 0.59, 0.11));
    const float3 saturated = lerp(grey.xxx, image.rgb, qor_constant_post.y);
    const float3 c = saturate((saturated * qor_constant_post.x + bloom.rgb) * qor_constant_postcolor.rgb);
    return float4(pow(c, qor_constant_gamma.xyz), 1);
}
