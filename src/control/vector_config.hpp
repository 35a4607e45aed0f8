#pragma once
// The configuration a file is compiled in: KORVEX_VECTOR 1 (vector kernels)
// or 0 (scalar only). The run record and the scan state differ in layout
// between the two, so a file compiled without knowing which would silently
// disagree with the library it is linked with.
#ifndef KORVEX_VECTOR
#error "KORVEX_VECTOR must be defined: 1 for the vector kernels, 0 for scalar only"
#endif
