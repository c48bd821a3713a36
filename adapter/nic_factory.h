// The model factory the adapter list builds its adapter objects with. The adapter layer knows only
// this registration point; the model classes live above it and install their factory at program
// start (models/model_factory.h: InstallModelFactory), so the adapter library never links them.
#pragma once

#include <functional>
#include <memory>

class CNIC;

// Builds the adapter object of a model type (the codes of the model table), or null when the type
// has no model class.
using NICModelFactory = std::function<std::unique_ptr<CNIC>(int modelType)>;

// Installs the factory (an empty one removes it). Thread-safe; meant for program start and tests.
void SetNICModelFactory(NICModelFactory factory);
NICModelFactory GetNICModelFactory();
// The installed factory's object for modelType; null when none is installed or it builds none.
std::unique_ptr<CNIC> CreateNICForModelType(int modelType);
