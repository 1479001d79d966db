exit one
say goes on
