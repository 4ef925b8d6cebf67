// The reference tables as the program ships them.
#pragma once

#include "logcore/reference_tables.h"

#include <memory>

// dxfile.dat, divisiones.csv and dxclist.qdx, each found by
// orv::ShippedFile: the program folder's when it has one, else the one
// beside the executable, so a program folder of its own (ORV_HOME) still
// gets the tables. A missing file is written to the error log and its table
// stays empty.
std::shared_ptr<TReferenceTables> CargarTablasEnviadas();
