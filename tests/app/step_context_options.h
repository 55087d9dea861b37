#pragma once
// The simulator context of runs of the simulation step alone (the shipped
// project's step as an export makes it): a small emission pool and only the
// step's programs compiled. Shared by the step tests and the step benchmark.

#include "simulator/context.h"

namespace test_support {

inline simulator::Context_Options step_context_options() {
    using simulator::Program_Type;
    simulator::Context_Options options;
    options.emission_capacity = 4096;
    options.only_programs = {Program_Type::Init,          Program_Type::Vorticles_Init,
                             Program_Type::Diffusion,     Program_Type::Divergence,
                             Program_Type::Pressure,      Program_Type::Residual,
                             Program_Type::Restrict_2x2x2, Program_Type::Prolongate_Single,
                             Program_Type::Gradient,      Program_Type::Particles_Init,
                             Program_Type::AdvectOnly,    Program_Type::Advect_Combustion,
                             Program_Type::Velocity_Reduction, Program_Type::Vorticity,
                             Program_Type::Vorticity_Confinement, Program_Type::Vorticles_Update,
                             Program_Type::Vorticles_Injection};
    return options;
}

} // namespace test_support
