// The codec's exports are added here.
#include "brisa64.h"
