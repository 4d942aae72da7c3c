# The password module's readers of a peer's tokens: message taking, the key and password
# messages, error messages, both handshakes and data unwrapping.
kit_add_fuzz_target(fuzz_pwcsm_messages SOURCES pwcsm_messages_fuzz.cpp LIBS pwcsm_objects
                    CORPUS corpus/pwcsm_messages)
