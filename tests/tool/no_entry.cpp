// A loadable module without a plug-in entry point.
extern "C" int dornNotAPlugin() { return 42; }
