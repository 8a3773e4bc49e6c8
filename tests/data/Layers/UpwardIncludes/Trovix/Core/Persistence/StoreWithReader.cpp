// Written for the include check's own test: a store file that names a reader model.
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"
  #  include "Trovix/Core/Reader/TVXPellam.h"
// #include "Trovix/Gandrel/TVXGandrelTransaction.h" is only a comment
