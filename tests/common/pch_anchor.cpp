// Nothing of its own: the object that the tests' precompiled headers are
// built with (tests/CMakeLists.txt).
