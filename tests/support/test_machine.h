// Builds a simulated machine from a description given as JSON text, failing the current test with
// the parser's or builder's message when it cannot.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/machine_description.h"
#include "sim/sim_machine.h"

inline std::unique_ptr<SimMachine> BuildTestMachine(const std::string& json) {
    MachineDescription desc;
    std::string error;
    EXPECT_TRUE(ParseMachineDescription(json, &desc, &error)) << error;
    std::unique_ptr<SimMachine> machine = SimMachine::Create(std::move(desc), &error);
    EXPECT_NE(machine, nullptr) << error;
    return machine;
}
