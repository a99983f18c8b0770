#pragma once

// Builds every start-up table of the program in a fixed order: the metaobjects of all
// persistent classes (so a tag read from a file finds its class) and the like.
// `main` and every test `main` call it first. It is an explicit list rather than static
// registrar objects because the linker drops unused objects of static libraries and
// the order across files would be unspecified. Calling it again does nothing new.
void run_startup_registrations();
