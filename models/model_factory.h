// The model factory: the adapter object of every model class that exists, by model type. Its table
// (one row per model class) is checked against the model catalogue (adapter/model_catalogue.h):
// every row's code has a catalogue row, and every catalogue row marked managed has a factory row.
#pragma once

#include <memory>
#include <span>

class CNIC;

struct NICModelFactoryRow {
    int nModelType;
    std::unique_ptr<CNIC> (*create)();  // the model class built with its default constructor
};

// The factory table, one row per model class.
std::span<const NICModelFactoryRow> GetModelFactoryTable();

// The model class of a model type built with its default constructor; null for types without a
// class (0, 1, 7, 9 and the models whose classes are not built).
std::unique_ptr<CNIC> CreateModelAdapter(int modelType);

// Installs CreateModelAdapter as the adapter list's factory (adapter/nic_factory.h). Programs call
// this once at start, before the adapter list's first refresh.
void InstallModelFactory();
