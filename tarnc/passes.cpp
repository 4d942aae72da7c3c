// The passes the driver runs.
#include "tarnc.h"

p_pass_table p_passes = {&p_pass1, &p_write_ic, &p_pass2, &p_final_copy, &p_words_init};
