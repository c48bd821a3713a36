// Builds a simulated machine from a description given as JSON text. A description that cannot be
// parsed or built ends the current test with the parser's or builder's message: every later step
// works on the machine, so the test cannot go on (Google Test reports the exception as the test's
// failure, runs its TearDown and goes on with the next test).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "sim/machine_description.h"
#include "sim/sim_machine.h"

struct TestMachineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline std::unique_ptr<SimMachine> BuildTestMachine(const std::string& json) {
    MachineDescription desc;
    std::string error;
    if (!ParseMachineDescription(json, &desc, &error))
        throw TestMachineError("test machine description: " + error);
    std::unique_ptr<SimMachine> machine = SimMachine::Create(std::move(desc), &error);
    if (!machine)
        throw TestMachineError("test machine: " + error);
    return machine;
}
