// Image store (placeholder: the sprite pool and image store replace it).
#pragma once

int imageStoreInit();
