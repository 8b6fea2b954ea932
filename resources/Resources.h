// Resource numbers that the resource script and the start-up share.
#pragma once

// The manifest of the common controls' dependency, for the activation context
// that the start-up makes. Past the numbers the system reserves for manifests
// (1 to 16), so that no loader applies it by itself.
#define TSU_COMMON_CONTROLS_MANIFEST 17
