// The model factory: the adapter object of every model class that exists, by model type.
#pragma once

#include <memory>

class CNIC;

// The model class of a model type built with its default constructor; null for types without a
// class (0, 1, 7, 9 and the models whose classes are not built).
std::unique_ptr<CNIC> CreateModelAdapter(int modelType);

// Installs CreateModelAdapter as the adapter list's factory (adapter/nic_factory.h). Programs call
// this once at start, before the adapter list's first refresh.
void InstallModelFactory();
