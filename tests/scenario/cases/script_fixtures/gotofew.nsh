goto
say not reached
