// stage: scenes and layers.
//
// A Scene is the root of what is shown; the scene manager owns the running one. A Layer is
// a full-screen node with its own initialisation; screens are layers placed alone in a scene.
// Both take the visible size as content size.
#pragma once

#include "engine/node.h"

namespace stage {

class Scene : public Node {
 public:
  static Ref<Scene> create();
  Scene();
  // A fade is a scene too; plain scenes say no.
  virtual bool isTransition() const { return false; }
};

class Layer : public Node {
 public:
  // The layer's own initialisation: takes the visible size; false on failure.
  virtual bool init();
  // Makes the next n layer initialisations fail (for tests of failure paths).
  static void failNextInitsForTesting(int n);
};

}  // namespace stage
