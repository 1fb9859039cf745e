// Display driver (placeholder: the Glide display driver replaces it).
#pragma once

int gfxInit(int driver);
int gfxOpen();
int gfxClose();
