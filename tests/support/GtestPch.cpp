// The test framework's header, precompiled once for the test programs that
// do not use the window toolkit.
