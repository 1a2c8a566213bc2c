// The sea: a flat grid at the water level, raised by the ocean's heights (QOR_TEXTURE_OCEAN, world
// units) and shaded with its normals (QOR_TEXTURE_OCEANNORMAL): the water's colour lit by the scene's
// light, a reflection of the sky by the Fresnel term, and the fog towards the horizon. The ocean's
// constants: qor_ocean = (tiling: the textures' repeats a world unit, detail tiling: the same for the
// normals' second, finer layer, reflectivity, distortion: how much that layer bends the surface);
// qor_ocean_color = (the water's colour, 1 / depth scale: a crest that high is at its lightest).
// It samples no texture but the ocean's two, which the frame rewrites each frame.
float4x4 worldMtx;
float4x4 viewProjMtx;
float4 eye_pos;
float4 qor_ocean;
float4 qor_ocean_color;
float4 qor_fog_color;
float4 qor_fog_planes;
float4 light_color;
float4 ambient_color;
sampler2D QOR_TEXTURE_OCEAN;
sampler2D QOR_TEXTURE_OCEANNORMAL;

// The light the lit models take (scene.hlsl), towards it.
static const float3 to_light = float3(0.3, 0.8, -0.5) * 0.9325048;
// The waves flatten out between these distances from the eye: past them the sea is a coarse grid
// (models/stage/sea.sph), and a wave that far would move the picture by a pixel or two at most.
static const float2 flat_beyond = float2(200, 300);

struct sea_vertex_t {
    float4 position : POSITION;
    float3 world : TEXCOORD0;
    float height : TEXCOORD1;
};

// The height under a point of the texture, the four texels around it blended by hand: a vertex
// shader reads its texture unfiltered.
float ocean_height(float2 uv) {
    const float2 texel = uv * 64 - 0.5;
    const float2 f = frac(texel);
    const float2 at = (floor(texel) + 0.5) / 64;
    const float next = 1.0 / 64;
    const float h00 = tex2Dlod(QOR_TEXTURE_OCEAN, float4(at, 0, 0)).r;
    const float h10 = tex2Dlod(QOR_TEXTURE_OCEAN, float4(at + float2(next, 0), 0, 0)).r;
    const float h01 = tex2Dlod(QOR_TEXTURE_OCEAN, float4(at + float2(0, next), 0, 0)).r;
    const float h11 = tex2Dlod(QOR_TEXTURE_OCEAN, float4(at + float2(next, next), 0, 0)).r;
    return lerp(lerp(h00, h10, f.x), lerp(h01, h11, f.x), f.y);
}

sea_vertex_t vs_sea(float3 position : POSITION) {
    float3 world = mul(float4(position, 1), worldMtx).xyz;
    const float near = 1 - smoothstep(flat_beyond.x, flat_beyond.y, distance(world, eye_pos.xyz));
    const float h = ocean_height(world.xz * qor_ocean.x) * near;
    world.y += h;
    sea_vertex_t o;
    o.position = mul(float4(world, 1), viewProjMtx);
    o.world = world;
    o.height = h;
    return o;
}

// The slope (dh/dx, dh/dz) the normal map gives there, faded out where a pixel covers more than a
// texel or two: the map has no smaller levels, and the far sea would only glitter with noise.
float2 slope(float2 uv) {
    const float3 n = tex2D(QOR_TEXTURE_OCEANNORMAL, uv).rgb * 2 - 1;
    const float2 texels = uv * 64;
    const float footprint = max(length(ddx(texels)), length(ddy(texels)));
    return -n.xz / max(n.y, 0.2) * saturate(2 - footprint);
}

// The sky a reflection sees: the fog's colour at the horizon, deeper overhead.
float3 sky(float3 r) {
    const float3 horizon = qor_fog_color.rgb;
    const float3 zenith = horizon * float3(0.55, 0.7, 0.95);
    return lerp(horizon, zenith, saturate(r.y));
}

float4 ps_sea(float3 world : TEXCOORD0, float height : TEXCOORD1) : COLOR {
    const float2 s = slope(world.xz * qor_ocean.x) + slope(world.xz * qor_ocean.y) * qor_ocean.w;
    const float3 n = normalize(float3(-s.x, 1, -s.y));
    const float3 to_eye = eye_pos.xyz - world;
    const float d = length(to_eye);
    const float3 v = to_eye / d;

    const float lit = saturate(dot(n, to_light));
    const float crest = saturate(height * qor_ocean_color.w);
    const float3 water = qor_ocean_color.rgb * (ambient_color.rgb + light_color.rgb * (0.35 + 0.65 * lit)) *
                         (1 + 0.8 * crest);
    const float3 r = reflect(-v, n);
    const float fresnel = (0.02 + 0.98 * pow(1 - saturate(dot(n, v)), 5)) * qor_ocean.z;
    const float glint = pow(saturate(dot(r, to_light)), 120) * 2;
    float3 c = lerp(water, sky(r), fresnel) + light_color.rgb * glint * qor_ocean.z;

    const float fog = saturate(d * qor_fog_planes.x + qor_fog_planes.y);
    return float4(lerp(c, qor_fog_color.rgb, fog), 1);
}
