#version 440 core
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

#include "shaders/Common/enums.glinc"
#include "shaders/Common/math.glinc"
#include "shaders/Common/GPU_particles.glinc"
#include "shaders/Common/library_noise.glinc"
#include "shaders/Common/sample_tricubic.glinc"

// Moves, ages and shades every living particle once, and files it into one
// of 256 distance buckets for the sort (-1 for a dead particle). With
// shading_only the particles keep their place and age.

layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_DATA) buffer GPU_part { GPU_particle particles[]; };
layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_LIMITED_DATA) buffer GPU_part_limited { int particles_limited[]; };
layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_EMITTERS) buffer GPU_part_emitters {
    GPU_particle_emitter particles_emitters[];
};

layout(binding = 0) uniform sampler3D velocity_sampler;
layout(binding = 1) uniform sampler3D voxel_sampler;
layout(binding = 2) uniform sampler3D shadow_sampler;
layout(binding = 3) uniform sampler1DArray gradients_sampler;
layout(binding = 4) uniform sampler3D mip0_sampler;
uniform uint gradient_flags;

// Shading values read here and by the volumetric colour library.
uniform int render_layer;
uniform vec3 color_fuel;
uniform vec4 color_dense_smoke;
uniform vec4 color_thin_smoke;
uniform float scattering_intensity;
uniform float fuel_scattering_intensity;
uniform float flames_alpha;
uniform float element_fuel_level;
uniform float element_smoke_level;
uniform float element_flames_level;
uniform float flames_remap_min;
uniform float flames_remap_max;
uniform float flames_remap_ramp;
uniform bool flames_remap_clamp;
uniform vec4 flames_Ramp_color;
uniform int flames_coloring_source;
uniform float flames_masking_by_flames;
uniform float flames_masking_by_density;
uniform float flames_R_ramp;
uniform float flames_G_ramp;
uniform float flames_B_ramp;
uniform float blackbody_scale;
uniform float translucency_min;
uniform float translucency_scale;
uniform int smoke_coloring_source;
uniform float smoke_remap_min;
uniform float smoke_remap_max;
uniform float smoke_remap_ramp;
uniform float smoke_R_ramp;
uniform float smoke_G_ramp;
uniform float smoke_B_ramp;
// Never set on this program: particle smoke always remaps by density.
uniform bool smoke_remap_by_temp;
uniform float smoke_remap_min_temp;
uniform float smoke_remap_max_temp;

#include "shaders/Common/volumetric_colors.glinc"
#include "shaders/Common/particle_colors.glinc"

uniform vec3 min_bounds;
uniform vec3 max_bounds;
uniform float advection_chaos;
uniform bool substepping;
uniform bool tricubic_advection;
uniform float lighting_quality_multiplier;
uniform int bound_type;
uniform int ground_type;
uniform int blend_type;
uniform float gravity_intensity;
uniform float velocity_damping;
uniform int simulation_mode;
uniform float lighting_scale;
uniform bool shading_only;
uniform float delta_time;
uniform vec3 camera_position_fixed;
uniform float min_dist;
uniform float inv_range_dist;

bool is_opaque(int blend) {
    return blend == PARTICLES_BLEND_TYPE_OPAQUE || blend == PARTICLES_BLEND_TYPE_OPAQUE_SPHERE;
}

vec3 flow_velocity(vec3 coord) {
    if (tricubic_advection)
        return sample_tricubic(velocity_sampler, coord, vec3(textureSize(velocity_sampler, 0))).xyz;
    return texture(velocity_sampler, coord).xyz;
}

vec4 get_color_smoke(vec3 color, float density, vec3 shadow, vec3 emissive, float light_boost) {
    density *= element_smoke_level;
    vec3 c = shadow * light_boost * color / min(density + 0.25, 1.0);
    vec4 result = density * vec4(c, 1.0);
    result.a = clamp(result.a, 0.0, 1.0);
    return result;
}

vec4 get_combustion_color(float flames, float temperature, float fuel, float smoke, vec3 shadow, float ambient_shadow,
                          vec3 emissive, vec4 feature_mask, float light_boost) {
    smoke = clamp(smoke, 0.0, 1.0);
    vec3 smoke_tint = shadow * light_boost + emissive * (pow(10.0, scattering_intensity) - 1.0);
    vec3 fuel_tint = shadow + emissive * (pow(10.0, fuel_scattering_intensity) - 1.0);
    vec4 fire = get_fire_color(temperature, temperature, false, smoke, flames, false);
    vec4 smoke_base = get_smoke_color(smoke, smoke, temperature, temperature, false);
    fuel_tint *= color_fuel * element_fuel_level;
    vec3 fire_color = fire.rgb * element_flames_level * feature_mask.z;
    smoke_tint *= smoke_base.rgb * element_smoke_level;
    smoke *= element_smoke_level;
    fuel *= element_fuel_level;
    flames *= element_flames_level;
    float sum = max(0.0001, smoke + fuel);
    float a1 = smoke / sum;
    float a2 = fuel / sum;
    // 0.144, as in the volume raymarcher's fire colour.
    float l = clamp(dot(fire_color, vec3(0.299, 0.587, 0.144)), 0.0, 1.0);
    vec4 color = smoke * vec4(smoke_tint, 1.0) * smoke_base.a * a1 + fuel * vec4(fuel_tint, 1.0) * a2 +
                 vec4(fire_color * (1.0 + l * flames_alpha * fire.a * 200.0), clamp(l * flames_alpha * fire.a, 0.0, 1.0));
    color.a = clamp(color.a, 0.0, 1.0);
    return color;
}

vec4 feature_mask_of(int layer) {
    switch (layer) {
    case RENDER_LAYER_FINAL_RENDER_KEY: return vec4(1, 0, 0, 0);
    case RENDER_LAYER_FINAL_RENDER_AMBIENT: return vec4(0, 1, 0, 0);
    case RENDER_LAYER_FINAL_RENDER_EMISSIVE: return vec4(0, 0, 1, 0);
    case RENDER_LAYER_FINAL_RENDER_SCATTERING: return vec4(0, 0, 0, 1);
    case RENDER_LAYER_FINAL_RENDER_EMISSIVE_SCATTERING: return vec4(0, 0, 1, 1);
    }
    return vec4(1.0);
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(particles.length())) return;
    GPU_particle pt = particles[i];
    int bucket = -1;
    if (pt.lifetime > 0.0) {
        int emitter = int(pt.packed_data & 255u);
        GPU_particle_emitter em = particles_emitters[emitter];
        if (!shading_only) {
            pt.velocity *= 1.0 - velocity_damping * delta_time;
            pt.velocity.z -= gravity_intensity * delta_time;
            pt.position += pt.velocity * delta_time;
            pt.current_lifetime += delta_time;
            // Dead after this pass; still shaded and written this time.
            if (pt.current_lifetime >= pt.lifetime) pt.lifetime = -1.0;
        }
        vec3 extent = max_bounds - min_bounds;
        vec3 coord = (pt.position - min_bounds) / extent;
        vec4 shadow = texture(shadow_sampler, coord * lighting_quality_multiplier);
        float life = clamp(pt.current_lifetime / pt.lifetime, 0.0, 1.0);

        if (all(lessThanEqual(abs(coord - 0.5), vec3(0.5)))) {
            float tight = pow(max(0.0, pt.tightness * (1.0 - life * em.tightness_att)), 8.0);
            vec3 v = flow_velocity(coord);
            if (substepping) {
                float n = 12.0 * clamp(length(v), 0.0, 1.0);
                vec3 total = vec3(0.0);
                if (n > 0.0) {
                    vec3 sub_position = pt.position;
                    float weight = 0.0;
                    for (int k = 0; k < 13 && weight < 1.0; k++) {
                        vec3 sv = flow_velocity((sub_position - min_bounds) / extent) * (10.0 / n);
                        total += sv;
                        sub_position += sv * delta_time;
                        weight += 1.0 / n;
                    }
                }
                pt.velocity = pt.velocity * (1.0 - tight) + total * tight;
            } else {
                if (advection_chaos > 0.0) {
                    float chaos = noise_continuous_in1D_out1D(
                        (float(i) + pt.position.x + pt.position.y + pt.position.z) * 0.01);
                    v *= 1.0 + (chaos - 0.5) * 2.0 * advection_chaos;
                }
                pt.velocity = pt.velocity * (1.0 - tight) + v * 10.0 * tight;
            }
        } else {
            // Out of the domain the flow never takes it again.
            pt.tightness = 0.0;
            int rule = coord.z < 0.0 ? ground_type : bound_type;
            if (rule == PARTICLES_BOUND_TYPE_KILL) {
                pt.lifetime = -1.0;
                pt.position = vec3(1000000.0);
            } else if (rule == PARTICLES_BOUND_TYPE_STOP) {
                if (coord.z < 0.0) pt.position.z = min_bounds.z;
                else pt.position = clamp(pt.position, min_bounds, max_bounds);
                pt.velocity = vec3(0.0);
            }
        }

        vec4 emissive = texture(mip0_sampler, coord);
        vec4 data = texture(voxel_sampler, coord);
        vec4 feature_mask = feature_mask_of(render_layer);
        int shading = int((pt.packed_data >> 8u) & 255u);
        if (shading == PARTICLES_SHADING_TYPE_VOLUMETRIC) {
            float fade = (pt.packed_data & (1u << 16u)) != 0u ? 1.0 : em.fading_rate * delta_time;
            data = max(data, max(vec4(0.0), pt.color * (1.0 - fade)));
            if (!shading_only) pt.color = data;
            float light_boost = is_opaque(blend_type) ? lighting_scale : 1.0;
            if (simulation_mode == SIMULATION_MODE_COMBUSTION) {
                pt.display_color = get_combustion_color(data.w, data.y, data.z, data.x, shadow.rgb, emissive.x * 2.0,
                                                        emissive.yzw, feature_mask, light_boost);
            } else {
                pt.display_color = get_color_smoke(data.yzw, data.x, shadow.rgb, emissive.yzw, light_boost);
            }
        } else {
            float source = 0.0;
            float modulation = 1.0;
            switch (em.particles_color_filter_type) {
            case 1: source = life; break;
            case 2: source = pt.size * (1.0 - life * em.size_att); break;
            case 3: source = length(pt.velocity); break;
            default: modulation = 0.0; break;
            }
            float s = saturate((source - em.particles_filter_min) /
                               (0.001 + em.particles_filter_max - em.particles_filter_min));
            vec4 part_color = pt.color * mix(em.particles_modulation_color,
                                             sample_particle_color(em.particles_modulation_color, emitter, s), modulation);
            float density = part_color.a * (1.0 - life * em.alpha_att);
            pt.display_color = get_color_smoke(part_color.rgb, density, mix(vec3(1.0), shadow.rgb, em.shadow_intensity),
                                               emissive.yzw, 1.0);
            if (!is_opaque(blend_type)) pt.display_color.rgb *= pt.display_color.a;
        }

        float distance_in_range = (length(pt.position - camera_position_fixed) - min_dist) * inv_range_dist;
        bucket = clamp(int(round(distance_in_range * 255.0)), 0, 255);
        particles[i] = pt;
    }
    particles_limited[i] = bucket;
}
