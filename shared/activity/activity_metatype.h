#pragma once
// Lets activity classes travel in queued signals and variants; part of the start-up list.
void ActivityClasses_metatype_registrar();
