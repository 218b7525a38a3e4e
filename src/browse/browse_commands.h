#pragma once

#include "app.h"

namespace trovane {

// The commands that walk the catalogue in the current index's order and change it, one record
// at a time, through the record buffer and the form.
void Top(App& app);
void Bottom(App& app);
void Next(App& app);
void Previous(App& app);
void Add(App& app);
void Update(App& app);
void Delete(App& app);
void Records(App& app);
void Clear(App& app);

// Asks, and ends the program on Yes.
void Quit(App& app);

}  // namespace trovane
